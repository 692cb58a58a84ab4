#pragma once

#include <string>

namespace Vorda {

// Every report of the program is a modal box captioned "Message" with no parent window.
// Texts are narrow strings, converted with the C library's converter for the locale.
void ShowError(const std::string& text);
void ShowInformation(const std::string& text);

// Asks a Yes/No question whose default button is No; true only when the operator answers
// Yes (not for Escape, the close box or Enter).
bool AskYesNo(const std::string& text);

}  // namespace Vorda
