def step():
    import p8
    pass
