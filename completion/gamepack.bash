# bash completion for gamepack and gameview: their options, the values of the
# options that take a fixed set, build scripts (*.txt) for gamepack and
# Intel HEX files (*.ihx) for gameview, folders always.

_gamepack()
{
    local cur prev
    local warnings='missing-glyph not-a-number two-records graphic-parameter text-extension uneven-scale'
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $cur in
        -Wno-*)
            COMPREPLY=($(compgen -P -Wno- -W "$warnings" -- "${cur#-Wno-}"))
            return ;;
        -Werror=*)
            COMPREPLY=($(compgen -P -Werror= -W "$warnings" -- "${cur#-Werror=}"))
            return ;;
    esac
    # Where "=" breaks words, -Werror=NAME comes as -Werror, = and the name.
    if [[ $prev == = && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD-2]} == -Werror ]]; then
        COMPREPLY=($(compgen -W "$warnings" -- "$cur"))
        return
    fi
    case $prev in
        --color)
            COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
            return ;;
        --encoding)
            COMPREPLY=($(compgen -W 'auto utf-8 shift-jis' -- "$cur"))
            return ;;
        --dither)
            COMPREPLY=($(compgen -W 'none ordered diffusion' -- "$cur"))
            return ;;
        --levels)
            COMPREPLY=()
            return ;;
        -o|-M)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o -M -q --quiet --check --encoding --levels --dither -Werror
                                  -Wno- --color -h --help -V --version --' -- "$cur"))
        # An option that takes its value joined waits for it.
        if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=-] ]]; then
            compopt -o nospace 2>/dev/null
        fi
        return
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.txt' -- "$cur"))
}

_gameview()
{
    local cur prev i files=0
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $prev == --scale ]]; then
        COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8' -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--scale --check --json --help --version' -- "$cur"))
        return
    fi
    # The first operand is the HEX file, the second the folder to write.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --scale) ((i++)) ;;
            -*) ;;
            *) ((files++)) ;;
        esac
    done
    compopt -o filenames 2>/dev/null
    if ((files == 0)); then
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.ihx' -- "$cur"))
    else
        COMPREPLY=($(compgen -d -- "$cur"))
    fi
}

complete -F _gamepack gamepack
complete -F _gameview gameview
