Sub main
s = "xxxxxxxx"
Do While 1
s = s & s
Loop
End Sub
