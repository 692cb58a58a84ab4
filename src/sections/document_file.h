#pragma once

#include <string>

namespace Vorda {

// Replaces the whole content of the document fileName with text, creating the file when it is
// missing. Nothing is reported: a document that cannot be written is left as it was, and so is
// one marked read-only (no write permission for anyone), even for a user whom the system would
// let write it.
void WriteDefaultDocument(const std::string& fileName, const std::string& text);

}  // namespace Vorda
