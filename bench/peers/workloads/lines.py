import sys
import turtle

# The same drawing with Python's turtle, screen updates off until the end.
n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
turtle.tracer(0, 0)
pen = turtle.Turtle()
pen.hideturtle()
for _ in range(n):
    pen.forward(5)
    pen.left(91)
turtle.update()
print(n)
