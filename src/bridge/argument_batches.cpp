/*
 * Splits a long list of arguments into runs that fit the system's command line, measuring each one
 * against the room left beside the fixed arguments.
 */
#include "bridge/argument_batches.h"

#include <utility>

#include "platform/command_line_limit.h"

namespace Vorda {

ArgumentBatch TakeBatch(std::deque<std::string>& remaining,
                        const Platform::ArgumentVector& fixed) {
  const std::size_t limit = Platform::MaxCommandLineLength();
  const std::size_t fixedLength = Platform::CommandLineLength(fixed);
  ArgumentBatch batch;
  std::size_t length = fixedLength;
  while (!remaining.empty() && batch.arguments.size() < kMaxBatchArguments) {
    const std::size_t added = Platform::ArgumentLength(remaining.front());
    // Testing fixedLength first keeps the unsigned subtraction from wrapping. With limit 100 and
    // fixedLength 40, an argument of 60 fits and one of 61 never can.
    if (fixedLength > limit || added > limit - fixedLength) {
      batch.tooLong.push_back(std::move(remaining.front()));
      remaining.pop_front();
      continue;
    }
    if (added > limit - length) break;
    length += added;
    batch.arguments.push_back(std::move(remaining.front()));
    remaining.pop_front();
  }
  return batch;
}

}  // namespace Vorda
