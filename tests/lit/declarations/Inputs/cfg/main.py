import cfg

def main():
    pass
