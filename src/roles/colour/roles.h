// Colour roles of the colour program: (foreground, background) pairs, or one half.
#pragma once

#define CLR_SCREEN 6, 0
#define CLR_LIST 3, 0
#define CLR_HEADER 3
#define CLR_BAR 1, 15
#define CLR_LEGEND_KEY 10
#define CLR_LEGEND_TEXT 2
#define CLR_FORM 7, 1
#define CLR_FIELD 1, 7
#define CLR_FORM_LEGEND_BG 1
#define CLR_FORM_KEY 2
#define CLR_FORM_KEY_TEXT 7
#define CLR_FIND_LABEL 2, 1
#define CLR_FIND_FIELD 1, 2
#define CLR_HELP 8, 7
#define CLR_HELP_TITLE 7, 8
#define CLR_HELP_LEGEND_BG 7
#define CLR_HELP_KEY 14
#define CLR_HELP_KEY_TEXT 8
#define CLR_PROMPT 7, 5
#define CLR_PROMPT_BOX 2, 5
#define CLR_PROMPT_TEXT 10
#define CLR_MSG_MAIN 5, 0
#define CLR_MSG_FORM 5, 1
