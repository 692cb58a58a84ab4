#include "bridge/capped_sum.h"

#include "bridge/progress_words.h"

namespace Vorda {

std::string SizeText(const CappedSum& bytes) {
  return (bytes.Capped() ? "more than " : "") + FormatTransferSize(bytes.Value());
}

}  // namespace Vorda
