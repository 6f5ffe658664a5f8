def main():
    raise CompileError("pin 9 unsupported")
