# String literals and names holding one passed to methods compiled as
# functions of their own, to methods expanded in place, to constructors,
# through super() and to overloads: each arrives as its text.
# library: yes
import drivers.uart


class Screen:
    def __init__(self, width: uint8):
        self.width = width

    def show(self, text: const[str]):
        print(text, self.width)


class Banner:
    def __init__(self, title: const[str], n: uint8):
        self.n = n
        print(title)

    @inline
    def say(self, text: const[str]):
        print(text, self.n)


class Loud(Banner):
    def __init__(self, title: const[str]):
        super().__init__(title, 2)

    @inline
    def say(self, text: const[str]):
        super().say(text)
        print("!")


class Log:
    def __init__(self):
        self.level: uint8 = 0

    @inline
    def put(self, v: uint8):
        print("n", v)

    @inline
    def put(self, text: const[str]):
        print("s", text)


screen = Screen(16)
screen.show("top")
word = "name"
screen.show(word)


def main():
    s = Screen(8)
    s.show("ready")
    s.show(word)
    b = Banner("hello", 1)
    b.say("hi")
    loud = Loud("big")
    loud.say("yo")
    log = Log()
    log.put("seven")
