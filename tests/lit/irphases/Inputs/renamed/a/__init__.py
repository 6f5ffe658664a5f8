def b_d():
    pass
