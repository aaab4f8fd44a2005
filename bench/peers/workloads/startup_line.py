import turtle

turtle.tracer(0, 0)
turtle.forward(100)
turtle.update()
