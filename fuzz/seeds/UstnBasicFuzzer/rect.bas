Sub main
Dim Point as MbePoint
Dim view%
Dim x0,y0 as Double
MbeSendCommand "PLACE FENCE ICON "
MbeSetAppVariable "", "tcb->msToolSettings.fence.placeMode", 0& 
MbeSetAppVariable "", "msToolSettings.fence.placeMode", 0& 
 point.x=0
 point.y=0
     MbeSendDataPoint point, 1%
 point.x=1
 point.y=1
     MbeSendDataPoint point, 1%
 MbeSendReset
MbeSendCommand "PLACE FENCE ICON "
MbeSetAppVariable "", "tcb->msToolSettings.fence.placeMode", 0& 
MbeSetAppVariable "", "msToolSettings.fence.placeMode", 0& 
Open "/tmp/r" For Output As #1
MbeWritePrompt  "Prostok¹t"
 MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput
 If MbeState.inputType = MBE_DataPointInput Then
  If MbeState.getInputDataPoint(Point, view) = MBE_Success Then
   MbeSendDataPoint point, 1%
   print #1, point.x
   print #1, point.y
   MbeGetInput MBE_DataPointInput , MBE_CommandInput , MBE_ResetInput
   If MbeState.inputType = MBE_DataPointInput Then
    If MbeState.getInputDataPoint(Point, view) = MBE_Success Then
     MbeSendDataPoint point, 1%
     print #1, point.x
     print #1, point.y
    End If
   End If
  End If
 End If
 Close #1
 MbeSendCommand "PLACE FENCE ICON "
 MbeSendReset
 MbeStartDefaultCommand
 Open "/tmp/r_" For Output As #2
 print #2, "123"
 Close #2
End Sub
