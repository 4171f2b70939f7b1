@echo off
rem LOGOFF.BAT: run by the board when a caller hangs up, with the node
rem number as %1. talvenor works in the current directory, where it keeps
rem count.dat and MORVELT.TMP; a stop or a warning is one line, kept in
rem TALVENOR.ERR. Change the three paths to your board's.
C:
cd \BBS\LASTCALL
C:\BBS\UTIL\talvenor.exe C:\BBS\LASTCALL\NODE%1.CFG 2>>TALVENOR.ERR
rem To publish the bulletin as a web page after each call as well, take the
rem "rem " off the next line and change its paths.
rem C:\BBS\UTIL\talvenor-view.exe --html -o C:\WWW\LASTCALL.HTM C:\BBS\DISPLAY\LASTCALL.BBS 2>>TALVENOR.ERR
rem The board reads the errorlevel this file ends with: always 0, as
rem talvenor's own, whatever a line above left (a web page that could not
rem be written, for one; TALVENOR.ERR says why).
exit /b 0
