#pragma once

#include <array>
#include <cstddef>

// What every step does with a local file in each state the record store tells: one table, so
// that one state gets one treatment per kind of step. Fetching steps fetch what is missing
// and ask before they replace a file that is not the record's own; steps that read refuse a
// file that is not, naming what differs; nothing silently replaces or uses a file that changed
// since it arrived.

namespace Vorda {

// How a local file stands against what a record expects of it.
enum class FileState {
  Own,          // the record's own file from its device, whole as it arrived
  Changed,      // the book names it for this record, but it is not as it arrived (cut short,
                // written since, or noted without a size and time)
  OtherRecord,  // it came from another device file (another record's folder)
  OtherDevice,  // it came from the same path on another device
  Unknown,      // the book does not name it: put there by hand, or fetched before the book
  Missing,      // no such file
};
inline constexpr std::size_t kFileStateCount = 6;

enum class StoreStep {
  GetAll,          // "Get All Records From Device": the descriptions
  Obtain,          // "Obtain Current Record Data"
  Merge,           // "Merge Current Record Data": the video parts
  BlobToBmp,       // "Convert Blob to BMP": the merged blob
  BmpToMpeg,       // "Convert BMP to MPEG": the frame files
  RecordFilm,      // "Convert Record to MPEG": the video parts
  DeleteOnDevice,  // "Delete Current Record And Data From Device": the copies here
  Details,         // the line under the record chooser
  FreeOnDevice,    // "Free Selected on Device": the copies here, which must be whole
};
inline constexpr std::size_t kStoreStepCount = 9;

enum class FileAction {
  Take,     // used as it is (Details: counted as here; a delete: a copy is kept here)
  Fetch,    // fetched from the device without a question
  Ask,      // the operator is asked first, told what differs (No by default)
  Refuse,   // the step stops and names the file and what differs (Details: "not whole")
  Keep,     // the local copy is kept where it can still be chosen, then the device's comes
  Without,  // the step goes on without it and names it (the merge: "…: missing"; Details:
            // "… missing")
  LeftToTool,  // the step runs as asked: its tool finds nothing there, and its failure is
               // told in the tool's words (the step's one input, which nothing could fetch)
};

namespace FileRules {

using Row = std::array<FileAction, kFileStateCount>;
using A = FileAction;

// Columns in the order of FileState: Own, Changed, OtherRecord, OtherDevice, Unknown, Missing.
inline constexpr std::array<Row, kStoreStepCount> kTable = {{
    /* GetAll         */ {A::Fetch, A::Keep, A::Keep, A::Keep, A::Keep, A::Fetch},
    /* Obtain         */ {A::Fetch, A::Ask, A::Ask, A::Ask, A::Fetch, A::Fetch},
    /* Merge          */ {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Take, A::Without},
    /* BlobToBmp      */ {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Take, A::LeftToTool},
    /* BmpToMpeg      */ {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Take, A::LeftToTool},
    /* RecordFilm     */ {A::Take, A::Ask, A::Ask, A::Ask, A::Take, A::Fetch},
    /* DeleteOnDevice */ {A::Take, A::Ask, A::Ask, A::Ask, A::Take, A::Ask},
    /* Details        */ {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Take, A::Without},
    /* FreeOnDevice   */ {A::Take, A::Refuse, A::Refuse, A::Refuse, A::Refuse, A::Refuse},
}};

}  // namespace FileRules

constexpr FileAction ActionFor(StoreStep step, FileState state) {
  return FileRules::kTable[static_cast<std::size_t>(step)][static_cast<std::size_t>(state)];
}

}  // namespace Vorda
