Sub main
Open "/tmp/f" For Output As #1
On Error Goto lab1
Write #1,MbeDgnInfo.dgnFileName
Goto lab2
lab1:
Write #1,""
lab2:
Close #1
End Sub
