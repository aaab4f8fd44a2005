import turtle

# The same drawing with Python's turtle, screen updates off until the end.
turtle.tracer(0, 0)
pen = turtle.Turtle()
pen.hideturtle()
for _ in range(20000):
    pen.forward(5)
    pen.left(91)
turtle.update()
print(20000)
