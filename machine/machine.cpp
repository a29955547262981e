#include "machine/machine.h"

namespace machine {
namespace {
constexpr Machine kNoMachine{};
// The record in use. Set by the machine's assembly (or a test's simulated
// machine) on the main flow before the program starts and before any
// device thread runs; read by every thread after.
const Machine* g_machine = &kNoMachine;
}  // namespace

const Machine& Current() { return *g_machine; }
void Use(const Machine& m) { g_machine = &m; }

}  // namespace machine
