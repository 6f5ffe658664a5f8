TABLE: const[uint8[2]] = [1, 2]


def on_timer():
    x = TABLE[1]
