def step():
    import p2
    pass
