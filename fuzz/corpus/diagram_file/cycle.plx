component a X.Y
set a P "q r"
wire a 0 -> a 1
