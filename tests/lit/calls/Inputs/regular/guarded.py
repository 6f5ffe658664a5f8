raise CompileError("needs hardware X")
