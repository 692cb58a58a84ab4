/*
 * Hands out one shared job control that const callers cannot cancel.
 */
#include "bridge/job_control.h"

namespace Vorda {

const JobControl& JobControl::Unattended() {
  static const JobControl unattended;
  return unattended;
}

}  // namespace Vorda
