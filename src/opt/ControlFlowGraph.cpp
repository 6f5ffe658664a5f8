#include "opt/ControlFlowGraph.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "opt/InstrAccess.h"

namespace tevko::opt {

using namespace tevko::ir;

std::vector<InstrPtr> ControlFlowGraph::Body() const {
  std::size_t size = 0;
  for (const BasicBlock* b : Blocks) size += b->Instructions.size();
  std::vector<InstrPtr> body;
  body.reserve(size);
  for (const BasicBlock* b : Blocks) body.insert(body.end(), b->Instructions.begin(), b->Instructions.end());
  return body;
}

void Connect(BasicBlock& from, BasicBlock& to) {
  // Edges are only ever added in pairs, so `to` lists `from` exactly when
  // `from` lists `to`: looking at the (short) successor list is enough.
  for (const BasicBlock* s : from.Succs)
    if (s == &to) return;
  from.Succs.push_back(&to);
  to.Preds.push_back(&from);
}

ControlFlowGraph BuildCfg(const std::vector<InstrPtr>& body) {
  ControlFlowGraph g;
  std::vector<BasicBlock*> order;
  // Views into the Label records, which the blocks keep alive.
  std::unordered_map<std::string_view, BasicBlock*> byLabel;
  auto newBlock = [&](std::string name) {
    g.Storage.push_back(std::make_unique<BasicBlock>(std::move(name)));
    order.push_back(g.Storage.back().get());
    return order.back();
  };

  BasicBlock* current = newBlock("entry");
  for (const InstrPtr& instr : body) {
    if (const auto* label = As<ir::Label>(instr)) {
      current = newBlock(label->Name);
      byLabel[label->Name] = current; // a later label of the same name takes over
      current->Instructions.push_back(instr);
      continue;
    }
    current->Instructions.push_back(instr);
    if (IsTerminator(*instr)) current = newBlock("bb_" + std::to_string(order.size()));
  }

  // Empty blocks go; the others keep the numbers in their names.
  std::vector<BasicBlock*> blocks;
  blocks.reserve(order.size());
  for (BasicBlock* b : order)
    if (!b->Instructions.empty()) blocks.push_back(b);
  if (blocks.empty()) return g;
  g.Entry = blocks.front();

  auto labelled = [&](std::string_view name) -> BasicBlock* {
    auto it = byLabel.find(name);
    return it == byLabel.end() ? nullptr : it->second;
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    BasicBlock& b = *blocks[i];
    BasicBlock* next = i + 1 < blocks.size() ? blocks[i + 1] : nullptr;
    const Instruction& last = *b.Instructions.back();
    std::string_view target;
    if (const auto* jump = As<Jump>(&last)) {
      if (BasicBlock* to = labelled(jump->Target)) Connect(b, *to);
    } else if (IsConditionalJump(last, &target)) {
      if (BasicBlock* to = labelled(target)) Connect(b, *to);
      if (next != nullptr) Connect(b, *next);
    } else if (const auto* signal = As<SignalError>(&last)) {
      // An error goes to its handler, or leaves the function.
      if (signal->CatchLabel)
        if (BasicBlock* to = labelled(*signal->CatchLabel)) Connect(b, *to);
    } else if (last.Kind != InstrKind::Return) {
      if (next != nullptr) Connect(b, *next);
    }
  }

  // Keep what the entry reaches, breadth first.
  std::vector<BasicBlock*> queue{g.Entry};
  g.Entry->Position = 0; // marks visited; the real positions follow
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (BasicBlock* s : queue[head]->Succs)
      if (!s->InGraph()) {
        s->Position = 0;
        queue.push_back(s);
      }
  for (BasicBlock* b : blocks)
    if (b->InGraph()) {
      b->Position = g.Blocks.size();
      g.Blocks.push_back(b);
    }
  return g;
}

} // namespace tevko::opt
