@grid Grid_Temporary
@file 整体组织措施/临时设施措施项目.AWHL
@set FlagLock=6
@columns 序号|措施项目名称|单位|数量|变量|备注
0|1|临时办公用房|m2|0|Ls_Bg|
0|2|临时宿舍及食堂|m2|0|Ls_Ss|
0|3|临时厕所及淋浴间|m2|0|Ls_Cs|
0|4|临时水电管线|项|1|Ls_Sd|
0|5|临时道路及排水|项|1|Ls_Dl|
0|6|材料堆场及加工棚|m2|0|Ls_Jgp|
