component a X.Y
set a  Rows   2 

# c
component b X.Z
wire a 0 -> b 0
