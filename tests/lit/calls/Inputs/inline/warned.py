@inline
@warning("slow")
def slow():
    pass


def main():
    slow()
    slow()
    slow()
