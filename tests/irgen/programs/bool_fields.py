# An attribute only ever given True or False prints True or False, in print
# and in an f-string (it printed 0 and 1).
# library: yes
import drivers.uart
class Motor:
    def __init__(self, speed: int16):
        self.speed = speed
        self.running = False
    def start(self):
        self.running = True
    def accelerate(self, by: int16):
        if self.running:
            self.speed += by
m = Motor(10)
m.accelerate(5)
print(m.speed, m.running)
m.start()
for i in range(3):
    m.accelerate(i + 1)
print(m.speed, m.running)
print(f"running={m.running}")
