'' Constructs the declaration parser handles; its table is compared with parser_constructs.dump.
#include once "inc/win.bi"
# Include "INC/WIN.BI"
#INCLUDE "other.bi"
#define MAXLEN 260
#define INT_T Integer
#define SAME SAME
#define SQ(v) ((v) * (v))
#macro M(a, b)
  Dim hidden As Integer
#endmacro
rem a remark line
/' a block /' nested '/ comment
   over lines '/ Dim afterComment As Long

Namespace Outer
Namespace Inner
Type Node Extends Base
  Private: x As Integer
  flags : 4 As UInteger
  As Integer p, q
  name As ZString * 10
  buffer(0 To 255) As UByte
  Public:
  Declare Constructor ()
  Declare Destructor
  Declare Static Function Make cdecl (ByVal i As Integer) As Node Ptr
  Declare Virtual Sub Show ()
  Declare Operator [] (ByVal i As Integer) ByRef As Integer
  Declare Operator Cast () As String
  Declare Property Size () As Integer
  Const LIMIT = 5
  Static shared_count As Integer
  Union
    lParam As Long
    Type
      lo As UShort
      hi As UShort
    End Type
    pData As Any Ptr
  End Union
  next_ As Node Ptr
  cb As Sub (ByVal p As Any Ptr, ByVal n As Integer)
End Type
End Namespace
Type Obj Extends Object
End Type
End Namespace

Type Handle As Any Ptr
Type PNode As Outer.Inner.Node Ptr
Union Value
  As Integer i
  As Double d
  s As ZString Ptr
End Union

Enum Color : Red, Green = 5, Blue : End Enum
Private Enum Explicit
  One
  Two = F(1, Three)
End Enum
Enum
  ANON_A = &h10
  ANON_B
End Enum
Const MAXV = 10, NAME$ = "n", PI As Double = 3.14

Extern "C"
Declare Function GetIt Alias "get_it" (ByVal hwnd As HWND, _
    ByRef text As Const ZString Ptr, _
    ByVal flags As ULong = 0, ...) As Long
Declare Sub Cb stdcall (ByVal f As Function (ByVal x As Integer) As Integer)
End Extern
Declare Function Lib1 Lib "m" Alias "lib1" (x As Double) As Double Ptr
DECLARE SUB Shout (A AS INTEGER)

Dim Shared g As Integer, gs$
Dim As Integer a, b
Dim c(1 To 10) As Double, d As String = "x, y"
Dim Shared As Long Ptr lp1, lp2
ReDim Preserve arr(5) As Single
Common Shared cm As Byte
Extern ext As Integer
Static Shared st_v As Short
Namespace N
  Dim Shared h As Long
End Namespace

Sub Outer.Inner.Node.Show ()
  Dim self As Node Ptr = @This
End Sub

Private Function Work (ByRef text As String, ByVal count As Integer = 3, scale#) As Double
  Dim total As Double = 0.5e+2 : Dim t2 As Integer
  Static calls As Integer
  For i As Integer = 1 To count
    Dim inner As Byte
    If Mid(text, i, 1) = "," Then total += i * &HFF
  Next
  Do While total > 0
    Dim w As Short
    total /= 2
  Loop
  While total < 0 : Dim x2 As Long : Wend
  Scope
    Dim scoped As Integer
  End Scope
  With *Outer.Inner.Node
    Dim inWith As Integer
    With .next_
    End With
  End With
  Const LOCAL_C = 1
  Asm
    mov eax, 1
  End Asm
  Return total
End Function

Constructor Outer.Inner.Node ()
  x = 0
End Constructor

Operator Outer.Inner.Node.Cast () As String
  Return "node"
End Operator

Property Outer.Inner.Node.Size () As Integer
  Return 1
End Property

function lower_case%(byval v as integer)
  dim r as integer
end function

With parent
  With .child
    Dim v As Integer
  End With
End With

For j As Integer = 1 To 2
Next
Scope
  Dim top_scoped As Integer
End Scope
Dim last As Integer
Sub Wide (ByVal a_very_long_parameter_name_number_one As ZString Ptr, ByVal a_very_long_parameter_name_number_two As WString Ptr, ByRef a_very_long_parameter_name_number_three As Const Any Ptr, ByVal a_very_long_parameter_name_number_four As UInteger = &hFFFF)
End Sub
Declare Function Tail (ByVal t As Integer) As Long