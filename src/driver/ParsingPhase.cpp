#include "driver/ParsingPhase.h"

#include <utility>

#include "frontend/CompilationContext.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace tevko::driver {

// Lexes and parses the entry file into the main syntax tree. Lexical and
// syntax errors leave the phase unchanged; the phase base reports them
// against the entry file.
void ParsingPhase::Run(frontend::CompilationContext& context) {
  frontend::SourceModule* entry = context.Modules.Entry();
  // Without a read entry file the program is the empty text.
  if (entry == nullptr) entry = &context.Modules.SetEntry(context.Options.FilePath, "");
  frontend::PendingImports pending;
  frontend::Parser parser(frontend::Lexer(entry->Text, context.Symbols.get()), pending, context.Arena);
  entry->Tree = parser.ParseProgram();
}

} // namespace tevko::driver
