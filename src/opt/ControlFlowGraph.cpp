#include "opt/ControlFlowGraph.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "opt/BodyGraph.h"
#include "opt/InstrAccess.h"
#include "opt/SymbolSlots.h"

namespace tevko::opt {

using namespace tevko::ir;

std::vector<Instr> ControlFlowGraph::Body() const {
  std::size_t size = 0;
  for (const BasicBlock* b : Blocks) size += b->Instructions.size();
  std::vector<Instr> body;
  body.reserve(size);
  for (const BasicBlock* b : Blocks) body.insert(body.end(), b->Instructions.begin(), b->Instructions.end());
  return body;
}

void ControlFlowGraph::TakeBody(std::vector<Instr>& body) {
  std::size_t size = 0;
  for (const BasicBlock* b : Blocks) size += b->Instructions.size();
  body.clear();
  body.reserve(size);
  for (BasicBlock* b : Blocks) {
    for (Instr& instr : b->Instructions) body.push_back(std::move(instr));
    b->Instructions.clear();
  }
}

void Connect(BasicBlock& from, BasicBlock& to) {
  // Edges are only ever added in pairs, so `to` lists `from` exactly when
  // `from` lists `to`: looking at the (short) successor list is enough.
  for (const BasicBlock* s : from.Succs)
    if (s == &to) return;
  // Most blocks have one or two edges each way: room for two at once
  // saves growing the list from one.
  if (from.Succs.empty()) from.Succs.reserve(2);
  if (to.Preds.empty()) to.Preds.reserve(2);
  from.Succs.push_back(&to);
  to.Preds.push_back(&from);
}

ControlFlowGraph BuildCfg(const std::vector<Instr>& body, std::pmr::memory_resource* memory) {
  return BuildCfg(std::vector<Instr>(body), memory);
}

ControlFlowGraph BuildCfg(std::vector<Instr>&& body, std::pmr::memory_resource* memory) {
  ControlFlowGraph g(memory);
  // Blocks in body order, each with the position of its first instruction
  // and its exit; the instructions are moved in once the bounds are known.
  std::pmr::vector<BasicBlock*> order(g.Memory);
  std::pmr::vector<std::size_t> starts(g.Memory);
  std::pmr::vector<BlockExit> exits(g.Memory);
  // Label name -> position in `order`. Only tests build this graph: the
  // index is their own.
  SymbolIndex byLabel;
  // At most one block per instruction, and the entry.
  order.reserve(body.size() + 1);
  g.Storage.reserve(body.size() + 1);
  starts.reserve(body.size() + 2);
  exits.reserve(body.size() + 1);
  auto newBlock = [&](std::string name, std::size_t start) {
    g.Storage.emplace_back(std::move(name), g.Memory);
    order.push_back(&g.Storage.back());
    starts.push_back(start);
    exits.emplace_back();
  };

  newBlock("entry", 0);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Instruction& instr = *body[i];
    if (const auto* label = As<ir::Label>(&instr)) {
      newBlock(std::string(label->Name.Text()), i);
      byLabel.Assign(label->Name, static_cast<std::uint32_t>(order.size() - 1)); // a later label takes over
      continue;
    }
    exits.back() = ExitOf(instr);
    if (IsTerminator(instr)) newBlock("bb_" + std::to_string(order.size()), i + 1);
  }
  starts.push_back(body.size());

  // Empty blocks go; the others keep the numbers in their names.
  std::pmr::vector<std::uint32_t> kept(g.Memory);
  kept.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (starts[k] == starts[k + 1]) continue;
    order[k]->Instructions.assign(std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(starts[k])),
                                  std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(starts[k + 1])));
    order[k]->BodyStart = starts[k];
    kept.push_back(static_cast<std::uint32_t>(k));
  }
  if (kept.empty()) return g;
  g.Entry = order[kept.front()];

  auto labelled = [&](const BlockExit& exit) -> BasicBlock* {
    const std::uint32_t k = byLabel.Find(exit.Target);
    return k == SymbolIndex::kAbsent ? nullptr : order[k];
  };
  std::pmr::vector<BasicBlock*> blocks(g.Memory);
  blocks.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    BasicBlock& b = *order[kept[i]];
    blocks.push_back(&b);
    BasicBlock* next = i + 1 < kept.size() ? order[kept[i + 1]] : nullptr;
    // A jump to a label the body lacks adds no edge.
    const BlockExit& exit = exits[kept[i]];
    switch (exit.How) {
    case BlockExit::Jump:
    case BlockExit::Handler:
      if (BasicBlock* to = labelled(exit)) Connect(b, *to);
      break;
    case BlockExit::Conditional:
      if (BasicBlock* to = labelled(exit)) Connect(b, *to);
      if (next != nullptr) Connect(b, *next);
      break;
    case BlockExit::FallThrough:
      if (next != nullptr) Connect(b, *next);
      break;
    case BlockExit::Leaves:
      break;
    }
  }

  // Keep what the entry reaches, breadth first.
  std::pmr::vector<BasicBlock*> queue(g.Memory);
  queue.reserve(blocks.size());
  queue.push_back(g.Entry);
  g.Entry->Position = 0; // marks visited; the real positions follow
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (BasicBlock* s : queue[head]->Succs)
      if (!s->InGraph()) {
        s->Position = 0;
        queue.push_back(s);
      }
  g.Blocks.reserve(queue.size());
  for (BasicBlock* b : blocks)
    if (b->InGraph()) {
      b->Position = g.Blocks.size();
      g.Blocks.push_back(b);
    }
  return g;
}

} // namespace tevko::opt
