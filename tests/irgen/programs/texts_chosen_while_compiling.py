# A conditional expression between texts that the compile decides is the
# text it chooses: printed, stored in a name and printed from it, nested.
# One between single characters, chosen when the program runs, prints the
# character.
# library: yes
import drivers.uart

N = 6
print("sensor" if N > 3 else "b", "c" if N < 3 else "dd")
label = "high" if N > 5 else "low"
print(label, len(label))
kind = "one" if N == 1 else ("two" if N == 2 else "many")
print(kind)


def grade(score: int):
    print("P" if score >= 50 else "F", "+" if score > 90 else ("=" if score > 70 else "-"))


n = 6
print("a" if n > 3 else "b")
grade(95)
grade(30)
