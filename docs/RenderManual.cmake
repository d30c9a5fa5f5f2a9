# Turns the user's manual (Markdown) into one HTML page that stands on its own.
#   cmake -DCMARK=<cmark> -DIN=manual.md -DOUT=manual.html -DVERSION=x.y.z -P RenderManual.cmake
execute_process(COMMAND ${CMARK} --to html --smart ${IN}
  OUTPUT_VARIABLE body RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmark could not read ${IN}")
endif()
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<meta name=\"color-scheme\" content=\"light dark\">
<title>Quorvane Updater ${VERSION}: user's manual</title>
<style>
body { font: 16px/1.5 system-ui, sans-serif; max-width: 46rem; margin: 0 auto; padding: 1rem 1.25rem 3rem; }
h1, h2, h3 { line-height: 1.2; }
h2 { margin-top: 2.2rem; border-bottom: 1px solid color-mix(in srgb, currentColor 25%, transparent); }
code, pre { font-family: ui-monospace, monospace; font-size: 0.92em; }
pre { overflow-x: auto; padding: 0.6rem 0.8rem; background: color-mix(in srgb, currentColor 7%, transparent); border-radius: 6px; }
table { border-collapse: collapse; display: block; overflow-x: auto; }
th, td { border: 1px solid color-mix(in srgb, currentColor 25%, transparent); padding: 0.3rem 0.5rem; text-align: left; vertical-align: top; }
kbd { border: 1px solid currentColor; border-radius: 3px; padding: 0 0.25rem; font-size: 0.9em; }
</style>
</head>
<body>
${body}</body>
</html>
")
