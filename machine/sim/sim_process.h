// The operating system of a simulated run: any version, a memory service
// with a set amount of room, and the settings taken and given back and the
// end written to the machine's event log, so a test sees how the program
// ended.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "machine/process.h"

namespace machine::sim {

// What happened at the machine, in order, for tests that look at the order
// of steps across devices.
using SimEventLog = std::vector<std::string>;

class SimProcess final : public Process {
 public:
  SystemVersion Version() override { return version; }
  std::optional<std::string> Environment(const std::string& name) override {
    const auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }

  MemoryAnswer Reserve(std::size_t bytes, void*& block) override {
    block = nullptr;
    if (arena_damaged) return MemoryAnswer::kArenaDamaged;
    if (bytes > memory_free) return MemoryAnswer::kNoRoom;
    memory_free -= bytes;
    block = std::malloc(bytes == 0 ? 1 : bytes);
    reserved.push_back({block, bytes});
    Log("reserve " + std::to_string(bytes));
    return MemoryAnswer::kReserved;
  }
  void Release(void* block) override {
    for (auto it = reserved.begin(); it != reserved.end(); ++it) {
      if (it->block != block) continue;
      memory_free += it->bytes;
      reserved.erase(it);
      std::free(block);
      Log("release memory");
      return;
    }
  }

  void SetFloatingPointRules() override { Log("floating-point rules"); }
  void GiveBackFloatingPoint() override { Log("give back floating point"); }
  Fault TakeFault() override {
    const Fault f = fault;
    fault = Fault::kNone;
    return f;
  }

  void TakeFaultHandlers() override { Log("take fault handlers"); }
  void GiveBackFaultHandlers() override { Log("give back fault handlers"); }
  void TakeBreakChecking() override { Log("take break checking"); }
  void GiveBackBreakChecking() override { Log("give back break checking"); }
  void GiveBackKeyboard() override { Log("give back keyboard"); }

  void BeginEnd() override { Log("end begins"); }
  void Pause(int ms) override { Log("pause " + std::to_string(ms) + " ms"); }
  int EndRequest() override { return end_request; }

  void ShutDownDevice(void (*shutdown)()) override {
    Log("shut down device");
    shutdown();
  }

  void Exit(int code) override {
    Log("exit " + std::to_string(code));
    exited = true;
    exit_code = code;
  }
  void Terminate() override {
    Log("terminate");
    exited = true;
    terminated = true;
  }

  ~SimProcess() override {
    for (const auto& r : reserved) std::free(r.block);
  }

  SystemVersion version{6, 22};
  std::map<std::string, std::string> environment;
  std::size_t memory_free = 640 * 1024;
  bool arena_damaged = false;  // the memory service answers its chain destroyed
  int end_request = 0;         // set by a test: a request to end has come
  Fault fault = Fault::kNone;  // set by a test: the arithmetic faulted

  SimEventLog* log = nullptr;
  bool exited = false;
  bool terminated = false;
  int exit_code = -1;  // -1: ended with no exit code

 private:
  struct Block {
    void* block;
    std::size_t bytes;
  };
  void Log(std::string entry) {
    if (log) log->push_back(std::move(entry));
  }
  std::vector<Block> reserved;
};

}  // namespace machine::sim
