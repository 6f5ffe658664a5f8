k = 3
TABLE: const[uint8[4]] = [1, k]
