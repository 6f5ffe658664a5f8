@asm_pio()
def blink():
    foo()

def main():
    pass
