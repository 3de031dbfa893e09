Sub main
Dim e as New MbeElement
p = e.fromFile(6.7E+81)
n = "nan"
Close #n
End Sub
