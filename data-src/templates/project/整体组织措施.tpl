# 整体组织措施费: 四张措施项目表的合计 (金额由计算公式汇总).
@grid TreeList_All_Measure_Org
@file 整体组织措施/整体组织措施.AWHL
@set FlagLock=3
@columns 序号|名称|计算公式|费率|变量列
0|1|安全施工措施费|安全施工措施项目合计||Prj_Org_Security
0|2|文明施工措施费|文明施工措施项目合计||Prj_Org_Civilization
0|3|环境保护措施费|环境保护措施项目合计||Prj_Org_Environment
0|4|临时设施费|临时设施措施项目合计||Prj_Org_Temporary
0|5|整体组织措施费合计|1+2+3+4||Prj_Org_Total
