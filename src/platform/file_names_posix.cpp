/*
 * Accepts or refuses a file name by its bytes alone, whatever their encoding.
 */
#include "platform/file_names.h"

namespace Vorda::Platform {

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace Vorda::Platform
