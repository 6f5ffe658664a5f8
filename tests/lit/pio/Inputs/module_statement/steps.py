def go():
    x = 1
    x = 40
