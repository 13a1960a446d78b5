# Runs orvo-demo for a few seconds with 1 and with 4 workers and checks summary.json: every
# figure finite and within loose bounds, the pictures written, and the same final-state hash
# for both worker counts. Also checks that a bad input file is refused with exit code 2.

set(seconds 4)
set(characters 4)

# Extra arguments after threads go to the demo; the summary is summary_<threads><name>.
function(run_demo threads)
  set(name "")
  if(ARGN)
    string(REPLACE ";" "" name "${ARGN}")
  endif()
  set(dir ${OUT}/threads-${threads}${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(
    COMMAND ${DEMO} --seconds ${seconds} --characters ${characters} --threads ${threads} --seed 7 --quiet --out ${dir}
            ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "orvo-demo --threads ${threads} exited with ${rc}\n${out}\n${err}")
  endif()
  foreach(picture path.png timeline.png)
    if(NOT EXISTS ${dir}/${picture})
      message(FATAL_ERROR "orvo-demo --threads ${threads} wrote no ${picture}")
    endif()
  endforeach()
  file(READ ${dir}/summary.json json)
  set(summary_${threads}${name} "${json}" PARENT_SCOPE)
endfunction()

# A number field that must exist, be a JSON number (NaN is written as null) and lie in [low, high].
function(check_number json key low high)
  string(JSON type ERROR_VARIABLE error TYPE "${json}" ${key})
  if(error OR NOT type STREQUAL "NUMBER")
    message(FATAL_ERROR "summary.json: ${key} is not a finite number (${type}${error})")
  endif()
  string(JSON value GET "${json}" ${key})
  if(value LESS low OR value GREATER high)
    message(FATAL_ERROR "summary.json: ${key} = ${value}, expected within [${low}, ${high}]")
  endif()
  message(STATUS "${key} = ${value}")
endfunction()

run_demo(1)
run_demo(4)

math(EXPR frames "${seconds} * 60")
check_number("${summary_1}" frames ${frames} ${frames})
check_number("${summary_1}" characters ${characters} ${characters})
check_number("${summary_1}" errorLines 0 0)
check_number("${summary_1}" fallen 0 0)
# Characters start moving after one second: every one of them searches.
check_number("${summary_1}" searches ${characters} 1000000)
check_number("${summary_1}" searchMicrosMedian 0.001 1000000)
check_number("${summary_1}" searchMicrosP99 0.001 10000000)
check_number("${summary_1}" frameMicrosMedian 0.001 10000000)
check_number("${summary_1}" footSkateCmPerS 0 200)
check_number("${summary_1}" footSkateHeightTestCmPerS 0 300)
check_number("${summary_1}" trackingErrorM 0 1.5)
check_number("${summary_1}" posePops 0 ${frames})
check_number("${summary_1}" poseSwitchesPerS 0.1 30)

string(JSON hash_1 GET "${summary_1}" hash)
string(JSON hash_4 GET "${summary_4}" hash)
if(NOT hash_1 MATCHES "^[0-9a-f]+$" OR NOT hash_1 STREQUAL hash_4)
  message(FATAL_ERROR "final-state hash differs between 1 and 4 workers: ${hash_1} vs ${hash_4}")
endif()
foreach(key searches posePops)
  string(JSON a GET "${summary_1}" ${key})
  string(JSON b GET "${summary_4}" ${key})
  if(NOT a EQUAL b)
    message(FATAL_ERROR "${key} differs between 1 and 4 workers: ${a} vs ${b}")
  endif()
endforeach()
message(STATUS "hash ${hash_1} for 1 and 4 workers")

# Decoupled: the capsule follows the stick and the model stays within its distance of it, with
# the same result for either worker count.
run_demo(1 --root-motion decoupled --max-decouple 0.25)
run_demo(4 --root-motion decoupled --max-decouple 0.25)
set(decoupled "--root-motiondecoupled--max-decouple0.25")
check_number("${summary_1${decoupled}}" errorLines 0 0)
check_number("${summary_1${decoupled}}" modelOffsetMaxM 0 0.2501)
check_number("${summary_1${decoupled}}" modelAtLimitShare 0 1)
check_number("${summary_1${decoupled}}" controllerTrackingErrorM 0 0.2)
string(JSON hash_1 GET "${summary_1${decoupled}}" hash)
string(JSON hash_4 GET "${summary_4${decoupled}}" hash)
if(NOT hash_1 STREQUAL hash_4)
  message(FATAL_ERROR "decoupled: final-state hash differs between 1 and 4 workers: ${hash_1} vs ${hash_4}")
endif()

# The AI crowd: agents spawned on a grid walk to random reachable points; none leaves the mesh.
run_demo(1 --crowd ai)
run_demo(4 --crowd ai)
check_number("${summary_1--crowdai}" errorLines 0 0)
check_number("${summary_1--crowdai}" fallen 0 0)
check_number("${summary_1--crowdai}" "crowd;agents" 3 3)
check_number("${summary_1--crowdai}" "crowd;offMeshMaxM" 0 0.5)
string(JSON hash_1 GET "${summary_1--crowdai}" hash)
string(JSON hash_4 GET "${summary_4--crowdai}" hash)
if(NOT hash_1 STREQUAL hash_4)
  message(FATAL_ERROR "AI crowd: final-state hash differs between 1 and 4 workers: ${hash_1} vs ${hash_4}")
endif()

# The demo input's slide (Left Control) and jump (Space) on the built-in set: each plays its event
# and hands back to matching; the jump comes down on the ground the ray found, the slide halves
# the capsule.
set(dir ${OUT}/actions)
file(REMOVE_RECURSE ${dir})
execute_process(
  COMMAND ${DEMO} --controls demo-input --input ${DEMO_DATA}/stick-actions.json --level ${DEMO_DATA}/open-level.json
          --seconds 11 --quiet --out ${dir}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orvo-demo --controls demo-input exited with ${rc}\n${out}\n${err}")
endif()
file(READ ${dir}/summary.json actions)
check_number("${actions}" errorLines 0 0)
check_number("${actions}" fallen 0 0)
set(names slide jump)
foreach(index 0 1)
  list(GET names ${index} name)
  string(JSON action GET "${actions}" actions ${index} action)
  string(JSON entered GET "${actions}" actions ${index} entered)
  if(NOT action STREQUAL name OR NOT entered)
    message(FATAL_ERROR "demo input: action ${index} is '${action}' (entered: ${entered}), expected the ${name} played")
  endif()
  check_number("${actions}" "actions;${index};backToMatchingS" 0.3 3)
endforeach()
check_number("${actions}" "actions;0;capsuleHeightMinM" 0.85 0.95)
check_number("${actions}" "actions;1;contactErrorM" 0 0.1)
check_number("${actions}" "actions;1;contactHeightErrorM" -0.05 0.05)

# A missing stick file: one clear line and the usage exit code, nothing written.
execute_process(COMMAND ${DEMO} --input ${OUT}/no-such-stick.json --out ${OUT}/bad RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 2 OR NOT err MATCHES "no-such-stick.json" OR EXISTS ${OUT}/bad/summary.json)
  message(FATAL_ERROR "a missing stick file gave exit code ${rc} and '${err}'")
endif()
