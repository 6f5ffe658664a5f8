/*
 * Slow paths of the read cache: a first read (or one after a change of function or table) restarts
 * the cache and looks the local up by text, an absent local is looked up again once the table
 * grows, and adding an entry rehashes the slots into twice as many when they would pass half full.
 */
#include "irgen/LocalReadSymbols.h"

#include "irgen/ScopedNameText.h"

namespace tevko::irgen {

LocalReadSymbols::Read* LocalReadSymbols::FindFirst(const ir::SymbolTable& symbols, std::string_view function,
                                                     ir::Symbol name) {
  // Restart comes before Add so the new entry carries the new generation.
  if (&symbols != symbols_ || !SameText(function, function_)) Restart(symbols, function);
  Read* read = Add(name, LocalOf(symbols, name));
  read->SymbolsSeen = symbols.Size();
  return read;
}

LocalReadSymbols::Read* LocalReadSymbols::LookAgain(const ir::SymbolTable& symbols, ir::Symbol name, Read& read) {
  // Still absent: the read stays as it was, only its size stamp moves on.
  if (const ir::Symbol local = LocalOf(symbols, name); local.IsSet()) read = Read(local, name);
  read.SymbolsSeen = symbols.Size();
  return &read;
}

ir::Symbol LocalReadSymbols::LocalOf(const ir::SymbolTable& symbols, ir::Symbol name) const {
  const ScopedNameText text(function_, true, name.View());
  return symbols.Find(text.View());
}

void LocalReadSymbols::Restart(const ir::SymbolTable& symbols, std::string_view function) {
  symbols_ = &symbols;
  function_.assign(function);
  if (slots_.empty()) slots_.resize(kFirstSlots);
  NextGeneration();
  size_ = 0;
}

void LocalReadSymbols::NextGeneration() {
  // A stamp wrapping round to 0 would make every slot of generation 0
  // (never filled, or filled long ago) look filled.
  if (++generation_ == 0) {
    for (Slot& slot : slots_) slot.Generation = 0;
    generation_ = 1;
  }
}

LocalReadSymbols::Read* LocalReadSymbols::Add(ir::Symbol name, ir::Symbol local) {
  // With 32 slots the 16th entry fits and the 17th doubles them to 64; staying at most half full
  // keeps Place's probe ending on an empty slot.
  if ((size_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::uint32_t filled = generation_;
    NextGeneration();
    for (const Slot& slot : old)
      if (slot.Generation == filled) Place(slot.Name, slot.Found);
  }
  ++size_;
  return Place(name.Id(), Read(local, name));
}

LocalReadSymbols::Read* LocalReadSymbols::Place(std::uint32_t id, const Read& read) {
  // The slot count starts at 32 and only doubles, so the mask wraps probes.
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = SlotOf(id) & mask;
  while (slots_[at].Generation == generation_) at = (at + 1) & mask;
  slots_[at] = Slot{id, generation_, read};
  return &slots_[at].Found;
}

} // namespace tevko::irgen
