/*
 * Repeats a failed transfer once, only after clearing a line error; Late results stand.
 */
#include "serial_device.h"

Transfer RetryAfterLineError(const std::function<Transfer()>& transfer, const std::function<bool()>& clearLineErrors) {
  const Transfer first = transfer();
  if (first.status != Transfer::Failed || !clearLineErrors()) return first;
  return transfer();
}
