#pragma once

#include <string>

// What the settings section and the calibration box do with a configuration document that
// lives in the working folder under its bare file name.

class wxButton;

namespace Vorda {

class vrcConfiguratorBase;

// True only for a regular file: a folder of that name counts as missing.
bool DocumentExists(const std::string& fileName);

// Writes the default text, first asking whether to replace a document that exists already.
void CreateDefaultDocument(const std::string& fileName, const std::string& defaultText);

// Opens the document in the program the desktop associates with it, or says it is missing.
void EditDocument(const std::string& fileName);

// Pushes the document into the device application folder under its own name, as a job of
// `button`. A missing document is reported before the device is contacted.
void CopyDocumentToDevice(vrcConfiguratorBase& configurator, wxButton* button,
                          const std::string& fileName);

}  // namespace Vorda
