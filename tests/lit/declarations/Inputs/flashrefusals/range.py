TABLE: const[uint8[2]] = [300, 1]
