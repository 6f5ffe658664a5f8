def step():
    import p7
    pass
