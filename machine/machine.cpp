/*
 * Gives out the machine last passed to Use, or g_empty before that; only its address is kept, so
 * it must outlive its use.
 */
#include "machine/machine.h"

namespace machine {
namespace {
Machine* g_machine = nullptr;
Machine g_empty;
}  // namespace

Machine& Current() { return g_machine ? *g_machine : g_empty; }
void Use(Machine& m) { g_machine = &m; }

}  // namespace machine
