def b_c():
    pass
