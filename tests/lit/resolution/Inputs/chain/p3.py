def step():
    import p4
    pass
