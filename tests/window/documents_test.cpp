// Creating and editing the two configuration documents: the settings section and the
// calibration box behave alike here.

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/default_documents.h"
#include "support/fake_tools.h"
#include "support/window_test_support.h"

namespace VordaTest {
namespace {

namespace fs = std::filesystem;

// Runs each test once for Settings.lua and once for Calibration.lua. The file name supplies the
// button labels, the question and the path in the work folder, and the default text is what the
// create button has to write. The tests press a button, answer the dialogs and read the file back;
// those that reach the desktop set up a recording opener before the press.
struct Document {
  std::string fileName;
  std::string defaultText;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Document. Failures then show the file name rather than the whole default text.
void PrintTo(const Document& document, std::ostream* out) { *out << document.fileName; }

class DocumentTest : public WindowTest, public ::testing::WithParamInterface<Document> {
protected:
  const std::string& FileName() const { return GetParam().fileName; }
  wxButton* CreateButton() const { return FindButton(MainPanel(), "Create Default " + FileName()); }
  wxButton* EditButton() const { return FindButton(MainPanel(), "Edit " + FileName()); }
  std::string Question() const { return FileName() + " already exist. Override?"; }
  std::string Content() const { return ReadWholeFile(workspace.WorkPath(FileName())); }
};

TEST_P(DocumentTest, CreateWithoutDocumentWritesTheDefaultTextWithoutAsking) {
  Press(CreateButton());
  EXPECT_EQ(Content(), GetParam().defaultText);
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

TEST_P(DocumentTest, CreateOverAnExistingDocumentAsksFirst) {
  // A write that did not truncate the file would leave a tail of x behind the default text.
  const std::string edited = std::string(20000, 'x') + "\n";  // longer than the default
  workspace.PutWorkFile(FileName(), edited);
  const fs::file_time_type stamp = fs::last_write_time(workspace.WorkPath(FileName()));

  wxTEST_DIALOG(Press(CreateButton()), ExpectQuestion(Question(), wxID_NO));
  EXPECT_EQ(Content(), edited);
  // The time stamp also catches a rewrite with the same bytes, which the content alone would not
  // show.
  EXPECT_EQ(fs::last_write_time(workspace.WorkPath(FileName())), stamp);

  wxTEST_DIALOG(Press(CreateButton()), ExpectQuestion(Question(), wxID_YES));
  EXPECT_EQ(Content(), GetParam().defaultText);
}

TEST_P(DocumentTest, AFolderNamedLikeTheDocumentCountsAsMissing) {
  fs::create_directory(workspace.WorkPath(FileName()));
  workspace.PutWorkFile(FileName() + "/inside.txt", "kept");

  Press(CreateButton());  // no question, and the write fails without a word
  wxTEST_DIALOG(Press(EditButton()), ExpectError("File " + FileName() + " not found"));

  // The failed write must neither replace the folder nor empty it.
  EXPECT_TRUE(fs::is_directory(workspace.WorkPath(FileName())));
  EXPECT_EQ(ReadWholeFile(workspace.WorkPath(FileName() + "/inside.txt")), "kept");
}

TEST_P(DocumentTest, AReadOnlyDocumentIsLeftAsItWas) {
  workspace.PutWorkFile(FileName(), "protected\n");
  // Takes away the write permission of the file but not of its folder, so a create that swapped in
  // a new file would still succeed; the content check below would catch that.
  fs::permissions(workspace.WorkPath(FileName()),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  wxTEST_DIALOG(Press(CreateButton()), ExpectQuestion(Question(), wxID_YES));
  EXPECT_EQ(Content(), "protected\n");
}

TEST_P(DocumentTest, EditWithoutDocumentSaysSoAndOpensNothing) {
  FakeDesktopOpener desktop(workspace);
  wxTEST_DIALOG(Press(EditButton()), ExpectError("File " + FileName() + " not found"));
  EXPECT_EQ(desktop.Runs(), std::vector<RecordingTool::Run>{});
}

TEST_P(DocumentTest, EditHandsTheDocumentToTheDesktop) {
  FakeDesktopOpener desktop(workspace);
  workspace.PutWorkFile(FileName(), "text\n");
  Press(EditButton());
  // The opener gets the bare file name, which resolves only because it is started in the work
  // folder.
  const RecordingTool::Run expected{workspace.WorkPath(), {FileName()}};
  EXPECT_EQ(desktop.Runs(1), std::vector<RecordingTool::Run>{expected});
  EXPECT_EQ(workspace.AdbCalls(), std::vector<AdbCall>{});
}

// A desktop without a program for .lua documents (xdg-open ends with status 3): the box says
// so and where the document is, so the operator can open it by hand.
TEST_P(DocumentTest, EditWithoutAProgramForTheDocumentSaysWhereItIs) {
  FakeDesktopOpener desktop(workspace, 3);
  workspace.PutWorkFile(FileName(), "text\n");
  const std::string expected =
      FileName() + " could not be opened: the desktop has no program for it, or could not start "
      "one (xdg-open ended with status 3).\n\nThe document is " +
      workspace.WorkPath(FileName()).string() + "; open it with an editor of your choice.";
  bool shown = false;
  wxTEST_DIALOG(
      {
        Press(EditButton());
        YieldUntil([&shown] { return shown; });
      },
      ExpectMessage(
          expected,
          [&](const std::string& text) {
            shown = true;
            return text == expected;
          },
          wxICON_ERROR));
  EXPECT_EQ(desktop.Runs(1), (std::vector<RecordingTool::Run>{{workspace.WorkPath(), {FileName()}}}));
}

// The test name takes the part before the dot, Settings from Settings.lua, because GoogleTest
// accepts no dot in a parameter name.
INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentTest,
    ::testing::Values(Document{"Settings.lua", Vorda::kDefaultSettingsText},
                      Document{"Calibration.lua", Vorda::kDefaultCalibrationText}),
    [](const auto& info) { return info.param.fileName.substr(0, info.param.fileName.find('.')); });

}  // namespace
}  // namespace VordaTest
