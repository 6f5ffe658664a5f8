def step():
    import p3
    pass
