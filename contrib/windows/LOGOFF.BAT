@echo off
rem LOGOFF.BAT: run by the board when a caller hangs up, with the node
rem number as %1. talvenor works in the current directory, where it keeps
rem count.dat and MORVELT.TMP. A stop or a warning is one line, kept in
rem TALVENOR.ERR behind the date and time of the run; the file keeps its
rem newest 1000 lines. Change the paths to your board's.
C:
cd \BBS\LASTCALL
call :logged C:\BBS\UTIL\talvenor.exe C:\BBS\LASTCALL\NODE%1.CFG
rem To publish the bulletin as a web page after each call as well, take the
rem "rem " off the next line and change its paths.
rem call :logged C:\BBS\UTIL\talvenor-view.exe --html -o C:\WWW\LASTCALL.HTM C:\BBS\DISPLAY\LASTCALL.BBS
call :keep 1000
rem The board reads the errorlevel this file ends with: always 0, as
rem talvenor's own, whatever a line above left (a web page that could not
rem be written, for one; TALVENOR.ERR says why).
exit /b 0

rem Runs the command given, its screens to NUL, and adds each line it
rem writes on standard error to TALVENOR.ERR behind the date and time.
:logged
for /f "delims=" %%L in ('%* 2^>^&1 1^>NUL') do >>TALVENOR.ERR echo %DATE% %TIME% %%L
goto :eof

rem Keeps the newest %1 lines of TALVENOR.ERR.
:keep
if not exist TALVENOR.ERR goto :eof
set lines=0
for /f "usebackq delims=" %%L in ("TALVENOR.ERR") do set /a lines+=1
if %lines% LEQ %1 goto :eof
set /a skip=%lines%-%1
if exist TALVENOR.NEW del TALVENOR.NEW
for /f "usebackq skip=%skip% delims=" %%L in ("TALVENOR.ERR") do >>TALVENOR.NEW echo %%L
move /y TALVENOR.NEW TALVENOR.ERR >NUL
goto :eof
